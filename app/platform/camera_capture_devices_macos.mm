// The capture devices AVFoundation lists: the built-in camera and external
// ones (USB, Continuity). Listing them asks the user for nothing.
#import <AVFoundation/AVFoundation.h>

namespace velmora {

int countMacCameras()
{
    @autoreleasepool {
        NSArray<AVCaptureDeviceType> *types = @[
            AVCaptureDeviceTypeBuiltInWideAngleCamera,
            AVCaptureDeviceTypeExternalUnknown,
        ];
        AVCaptureDeviceDiscoverySession *session =
            [AVCaptureDeviceDiscoverySession discoverySessionWithDeviceTypes:types
                                                                   mediaType:AVMediaTypeVideo
                                                                    position:AVCaptureDevicePositionUnspecified];
        return int(session.devices.count);
    }
}

} // namespace velmora
