// (to be written)
#include "ui/WindowBase.h"
