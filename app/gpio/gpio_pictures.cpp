/*
 * Pairs the identifiers of the GPIO level pictures with their bitmap data and hands the table out
 * as one read-only view.
 */
#include "app/gpio/gpio_dialogs.h"
#include "app/gpio/gpio_resource.h"
#include "pictures_data.h"

namespace krv {
namespace {

constexpr BitmapResource kPictures[] = {
    KRV_BITMAP(IDB_LAMP_LOW, lamp_off),
    KRV_BITMAP(IDB_LAMP_HIGH, lamp_on),
    KRV_BITMAP(IDB_PUSH_PULL_LOW, lever_down_0),
    KRV_BITMAP(IDB_PUSH_PULL_HIGH, lever_up_1),
    KRV_BITMAP(IDB_OPEN_DRAIN_LOW, lever_down_red_0),
    KRV_BITMAP(IDB_OPEN_DRAIN_RELEASED, lever_up_red_z),
};

}  // namespace

// The span stays valid after the return because the table has static storage.
std::span<const BitmapResource> GpioPictures() { return kPictures; }

}  // namespace krv
