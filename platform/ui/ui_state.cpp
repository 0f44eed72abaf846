/*
 * Holds the one UiState, built at the first call.
 */
#include "platform/ui/ui_state.h"

namespace krv::ui {

UiState& TheUi() {
  static UiState state;
  return state;
}

}  // namespace krv::ui
