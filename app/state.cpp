#include "app/state.h"

AppState appState;
