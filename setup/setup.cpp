// The desktop installer. It reads no command line and always ends with exit code 0.
#include "setup/installer.h"
#include "setup/strings.h"

int main() {
  RegisterSetupStrings();
  Install(nullptr);
  return 0;
}
