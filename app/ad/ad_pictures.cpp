#include "app/ad/ad_dialogs.h"
#include "app/ad/ad_resource.h"
#include "pictures_data.h"

namespace krv {
namespace {

constexpr BitmapResource kPictures[] = {
    KRV_BITMAP(IDB_START_GREYED, tile_start_grey),
    KRV_BITMAP(IDB_SETTINGS_GREYED, tile_wrench_grey),
};

}  // namespace

std::span<const BitmapResource> AdPictures() { return kPictures; }

}  // namespace krv
