// The pictures the shell and several pages show, by id. Their text images live in
// app/res/bitmaps and are built into the program (app/app_pictures.cmake).
#include "app/res/app_resources.h"
#include "app/res/resource.h"
#include "pictures_data.h"

namespace krv {
namespace {

constexpr BitmapResource kBitmaps[] = {
    KRV_BITMAP(IDB_CARD_MX10, card_purple),
    KRV_BITMAP(IDB_CARD_AI10, card_navy),
    KRV_BITMAP(IDB_CARD_AO10, card_red),
    KRV_BITMAP(IDB_LOGO, logo),
    KRV_BITMAP(IDB_LINK_ARROW, arrow_green),
    KRV_BITMAP(IDB_SETTINGS, tile_wrench),
    KRV_BITMAP(IDB_START, tile_start),
    KRV_BITMAP(IDB_STOP, tile_stop),
};

}  // namespace

std::span<const BitmapResource> AppBitmaps() { return kBitmaps; }

}  // namespace krv
