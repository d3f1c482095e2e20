// Puts the streaming layer's classes into the class table. The application and the tests
// call it once at start; later calls do nothing.
#pragma once

namespace dshow {

void RegisterClasses();

} // namespace dshow
