#include "client/attached.h"

#include <cctype>
#include <optional>
#include <system_error>

#include "platform/core/driver_entry.h"
#include "platform/core/text.h"

namespace krv::client {
namespace {

// n of "COMn:" (the colon may be left out, any letter case); nullopt for anything else.
std::optional<int> PortNumberOf(const std::string& name) {
  std::string text = name;
  if (!text.empty() && text.back() == ':') text.pop_back();
  if (text.size() < 4 || text.size() > 8) return std::nullopt;
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i]) return std::nullopt;
  }
  int number = 0;
  for (std::size_t i = 3; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    number = number * 10 + (text[i] - '0');
  }
  return number > 0 ? std::optional<int>(number) : std::nullopt;
}

}  // namespace

std::string ModelText(AdapterModel model) {
  constexpr const char* kNames[] = {"KRV-MX10", "KRV-AI10", "KRV-AO10"};
  return model >= 0 && model < 3 ? kNames[model] : "unknown";
}

std::wstring DeviceName(int port) { return L"COM" + std::to_wstring(port) + L":"; }

Outcome<std::vector<Attached>> FindAttached() {
  ErrorOr<std::vector<ActiveDriver>> entries = ListActiveDrivers();
  if (!entries) {
    return FailureOfKind(Failure::Kind::kNoAdapter, entries.error().message());
  }
  std::vector<Attached> adapters;
  for (const ActiveDriver& entry : *entries) {
    Attached adapter;
    for (AdapterModel model = 0; model < 3; ++model) {
      const std::wstring pnpId = L"VELMOR_DEVICES-" + FromUtf8(ModelText(model));
      if (adapter.model < 0 && entry.pnpId.starts_with(pnpId)) adapter.model = model;
    }
    const auto port = PortNumberOf(ToUtf8(entry.name));
    if (adapter.model < 0 || !port) continue;
    adapter.port = *port;
    std::error_code ec;
    const std::filesystem::path link = DevicePath(entry.name);
    const std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    if (!ec) adapter.tty = target.is_relative() ? link.parent_path() / target : target;
    adapter.inService = InService(entry);
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

}  // namespace krv::client
