// TEMPORARY: empty bodies for operations whose real implementation is being written; the owner deletes this file
// when its own files define them.
#include "UIDeviceThread.h"

UIDeviceThread& UIDeviceThread::sharedUIDevice() {
    static UIDeviceThread instance;
    return instance;
}
void UIDeviceThread::startListener() {}
