#pragma once

#include "platform/core/resources.h"

// Makes the installer's texts available to LoadString.
void RegisterSetupStrings();
