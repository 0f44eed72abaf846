// The program's pictures by id. The text images live in app/res/bitmaps and are built into
// the program (artwork_data.h is made from them by cmake/embed_text.cmake).
#include "app/res/app_resources.h"
#include "app/res/resource.h"
#include "artwork_data.h"

namespace krv {
namespace {

#define KRV_BITMAP(id, file) {id, #file, kXpm_##file}
constexpr BitmapResource kBitmaps[] = {
    KRV_BITMAP(IDB_CARD_MX10, card_purple),
    KRV_BITMAP(IDB_CARD_AI10, card_navy),
    KRV_BITMAP(IDB_CARD_AO10, card_red),
    KRV_BITMAP(IDB_LOGO, logo),
    KRV_BITMAP(IDB_LINK_ARROW, arrow_green),
    KRV_BITMAP(IDB_SETTINGS, tile_wrench),
    KRV_BITMAP(IDB_START, tile_start),
    KRV_BITMAP(IDB_LAMP_LOW, lamp_off),
    KRV_BITMAP(IDB_LAMP_HIGH, lamp_on),
    KRV_BITMAP(IDB_PUSH_PULL_LOW, lever_down_0),
    KRV_BITMAP(IDB_PUSH_PULL_HIGH, lever_up_1),
    KRV_BITMAP(IDB_OPEN_DRAIN_LOW, lever_down_red_0),
    KRV_BITMAP(IDB_OPEN_DRAIN_RELEASED, lever_up_red_z),
    KRV_BITMAP(IDB_STOP, tile_stop),
    KRV_BITMAP(IDB_STEP_UP, tile_up),
    KRV_BITMAP(IDB_STEP_DOWN, tile_down),
    KRV_BITMAP(IDB_START_GREYED, tile_start_grey),
    KRV_BITMAP(IDB_SETTINGS_GREYED, tile_wrench_grey),
};
#undef KRV_BITMAP

}  // namespace

std::span<const BitmapResource> AppBitmaps() { return kBitmaps; }

}  // namespace krv
