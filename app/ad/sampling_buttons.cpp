#include "app/ad/sampling_buttons.h"

#include "app/ad/ad_resource.h"
#include "app/res/resource.h"
#include "app/shell/krvmx10_doc.h"

namespace {

constexpr int kSamplingHeaders[] = {IDC_AD_HEADER, IDC_AD_SINGLE_HEADER};

UINT SamplingImage(const CKRVMX10Doc* doc, int id) {
  if (!doc) return 0;
  const bool running = doc->m_sampling != 0;
  switch (id) {
    case IDC_AD_START_STOP:
      return running ? IDB_STOP : IDB_START;
    case IDC_AD_SETTINGS:
      return running ? IDB_SETTINGS_GREYED : IDB_SETTINGS;
    case IDC_AD_SINGLE_SAMPLE:
      return running ? IDB_START_GREYED : IDB_START;
    default:
      return 0;
  }
}

constexpr krv::ImageButtonTable kSamplingTable{kSamplingHeaders, {}, true, &SamplingImage};

constexpr int kSettingsHeaders[] = {IDC_ADSET_CHANNEL_HEADER, IDC_ADSET_SAMPLING_HEADER};
constexpr krv::ImageButtonTable kSettingsTable{kSettingsHeaders, {}, false, nullptr};

}  // namespace

CSamplingButton::CSamplingButton() : CImageButton(kSamplingTable) {}
CSamplingSetButton::CSamplingSetButton() : CImageButton(kSettingsTable) {}
