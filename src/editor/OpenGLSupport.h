#pragma once

namespace mw
{
// Whether the editor can render through OpenGL on this system. On Linux the framework's
// OpenGL context needs a display with the GLX extension and a usable frame-buffer
// configuration; without them attaching a context would leave the window blank or worse, so
// the editor then keeps to the software renderer. Setting MOTTLEWISP_SOFTWARE_RENDERING in
// the environment forces the software renderer anywhere.
bool openGLAvailable();
} // namespace mw
