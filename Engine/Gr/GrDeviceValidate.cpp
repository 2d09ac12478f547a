/*
 * Tells whether a handle names a device, answering false for null.
 */
#include "Engine/Gr/GrDevice.h"

bool GrDeviceValidate(HGrDevice device) {
    const HandleRec* rec = reinterpret_cast<const HandleRec*>(device);
    return rec && rec->object && rec->accessKey == GR_DEVICE_HANDLE_KEY;
}
