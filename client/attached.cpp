/*
 * Builds the list of attached adapters from the active driver entries, keeping those with a known
 * model's identifier and a COM port name, and adds where each name leads and whether it is in
 * service. The helpers translate between port numbers, names and models, and compare devices given
 * as paths or network addresses.
 */
#include "client/attached.h"

#include <cctype>
#include <system_error>

#include "model/adapter_models.h"
#include "platform/core/network_address.h"
#include "platform/core/text.h"

namespace krv::client {
namespace {

// A network address in the form it is kept in, so that spellings of one address compare equal.
std::string KeptAddress(const std::filesystem::path& text) {
  // Text that does not parse as an address is compared as it stands.
  ErrorOr<NetworkAddress> address = ParseNetworkUrl(text.string());
  return address ? address->url : text.string();
}

}  // namespace

std::optional<int> PortNumberOf(const std::string& name) {
  std::string text = name;
  if (!text.empty() && text.back() == ':') text.pop_back();
  // Without the colon, 4 to 8 characters leave one to five digits, so the number stays within
  // 99999 and cannot overflow. "com12:" gives 12; "COM0" is rejected at the end.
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

std::string ModelText(AdapterModel model) {
  const model::ModelTraits* traits = model::FindModel(model);
  return traits ? std::string(traits->name) : "unknown";
}

std::wstring PnpIdOf(AdapterModel model) {
  const model::ModelTraits* traits = model::FindModel(model);
  return traits ? std::wstring(traits->pnpId) : L"VELMOR_DEVICES-unknown";
}

std::wstring DeviceName(int port) { return L"COM" + std::to_wstring(port) + L":"; }

std::filesystem::path LinkedPath(const std::filesystem::path& link,
                                 const std::filesystem::path& target) {
  // Must come first, or an address could be taken for a relative path and joined to the folder.
  if (IsNetworkUrl(target.string())) return target;
  return target.is_relative() ? link.parent_path() / target : target;
}

bool SameDevice(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (IsNetworkUrl(a.string()) || IsNetworkUrl(b.string())) return KeptAddress(a) == KeptAddress(b);
  std::error_code ea, eb;
  const auto ca = std::filesystem::canonical(a, ea);
  const auto cb = std::filesystem::canonical(b, eb);
  // canonical fails for a path that does not exist; then the normalized texts are compared,
  // without following links.
  if (!ea && !eb) return ca == cb;
  return a.lexically_normal() == b.lexically_normal();
}

Outcome<std::vector<Attached>> FindAttached() {
  ErrorOr<std::vector<ActiveDriver>> entries = ListActiveDrivers();
  if (!entries) {
    return FailureOfKind(Failure::Kind::kNoAdapter, entries.error().message());
  }
  std::vector<Attached> adapters;
  for (const ActiveDriver& entry : *entries) {
    Attached adapter;
    for (const model::ModelTraits& traits : model::kModels) {
      // The first model whose identifier begins the entry's wins, so text after it in the entry
      // does no harm.
      if (adapter.model < 0 && entry.pnpId.starts_with(traits.pnpId)) {
        adapter.model = static_cast<AdapterModel>(traits.model);
      }
    }
    const auto port = PortNumberOf(ToUtf8(entry.name));
    if (adapter.model < 0 || !port) continue;
    adapter.entry = entry;
    adapter.port = *port;
    std::error_code ec;
    const std::filesystem::path link = DevicePath(entry.name);
    // With the error code, a missing link does not throw; the adapter is still listed, with an
    // empty tty.
    const std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    if (!ec) adapter.tty = LinkedPath(link, target);
    adapter.inService = InService(entry);
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

}  // namespace krv::client
