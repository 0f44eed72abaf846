/*
 * Lists the two step-button pictures in a static array, so the returned span stays valid
 * throughout.
 */
#include "app/da/da_dialogs.h"
#include "app/da/da_resource.h"
#include "pictures_data.h"

namespace krv {
namespace {

constexpr BitmapResource kPictures[] = {
    KRV_BITMAP(IDB_STEP_UP, tile_up),
    KRV_BITMAP(IDB_STEP_DOWN, tile_down),
};

}  // namespace

std::span<const BitmapResource> DaPictures() { return kPictures; }

}  // namespace krv
