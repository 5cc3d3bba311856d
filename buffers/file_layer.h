#pragma once
// Installs the buffers layer under the common file helpers and the common
// hooks that read the device state.  The application calls it at start-up.

void installBuffersLayer();
