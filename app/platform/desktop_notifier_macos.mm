#include "platform/desktop_notifier_macos.h"

#include "utils/logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QPointer>

#import <Foundation/Foundation.h>
#import <UserNotifications/UserNotifications.h>

namespace {
NSString *const categoryId = @"app.velmora.payment";
NSString *const openActionId = @"app.velmora.open";
NSString *const requestPrefix = @"app.velmora.notice.";
} // namespace

// Hears the clicks on our notices. The centre may call it on any thread: the
// notifier hears of it on its own.
@interface VelmoraNotificationDelegate : NSObject <UNUserNotificationCenterDelegate> {
@public
    QPointer<velmora::MacDesktopNotifier> owner;
}
@end

@implementation VelmoraNotificationDelegate

- (void)userNotificationCenter:(UNUserNotificationCenter *)center
    didReceiveNotificationResponse:(UNNotificationResponse *)response
             withCompletionHandler:(void (^)(void))completionHandler
{
    Q_UNUSED(center);
    const bool ours = [response.notification.request.identifier hasPrefix:requestPrefix];
    const bool chosen = [response.actionIdentifier isEqualToString:UNNotificationDefaultActionIdentifier] ||
        [response.actionIdentifier isEqualToString:openActionId];
    QPointer<velmora::MacDesktopNotifier> target = owner;
    if (ours && chosen && target) {
        QMetaObject::invokeMethod(
            target.data(),
            [target] {
                if (target)
                    Q_EMIT target->activated();
            },
            Qt::QueuedConnection);
    }
    completionHandler();
}

// The client decides when a notice is due (only while its window is not in
// front), so the centre shows it whatever the application's state.
- (void)userNotificationCenter:(UNUserNotificationCenter *)center
       willPresentNotification:(UNNotification *)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions))completionHandler
{
    Q_UNUSED(center);
    Q_UNUSED(notification);
    completionHandler(UNNotificationPresentationOptionAlert | UNNotificationPresentationOptionSound);
}

@end

namespace velmora {

bool MacDesktopNotifier::available()
{
    return [[NSBundle mainBundle] bundleIdentifier] != nil;
}

MacDesktopNotifier::MacDesktopNotifier(QObject *parent)
    : DesktopNotifier(parent)
{
    VelmoraNotificationDelegate *delegate = [[VelmoraNotificationDelegate alloc] init];
    delegate->owner = this;
    m_delegate = (__bridge_retained void *)delegate;
    UNUserNotificationCenter *centre = [UNUserNotificationCenter currentNotificationCenter];
    centre.delegate = delegate;
}

MacDesktopNotifier::~MacDesktopNotifier()
{
    VelmoraNotificationDelegate *delegate = (__bridge_transfer VelmoraNotificationDelegate *)m_delegate;
    delegate->owner = nullptr;
    UNUserNotificationCenter *centre = [UNUserNotificationCenter currentNotificationCenter];
    if (centre.delegate == delegate)
        centre.delegate = nil;
}

void MacDesktopNotifier::show(const Notice &notice)
{
    UNUserNotificationCenter *centre = [UNUserNotificationCenter currentNotificationCenter];
    UNNotificationAction *open = [UNNotificationAction actionWithIdentifier:openActionId
                                                                      title:notice.actionLabel.toNSString()
                                                                    options:UNNotificationActionOptionForeground];
    UNNotificationCategory *category = [UNNotificationCategory categoryWithIdentifier:categoryId
                                                                              actions:@[ open ]
                                                                    intentIdentifiers:@[]
                                                                              options:0];
    [centre setNotificationCategories:[NSSet setWithObject:category]];

    UNMutableNotificationContent *content = [[UNMutableNotificationContent alloc] init];
    content.title = notice.title.toNSString();
    content.body = notice.body.toNSString();
    content.categoryIdentifier = categoryId;
    content.sound = [UNNotificationSound defaultSound];
    NSString *identifier = [requestPrefix stringByAppendingString:[[NSUUID UUID] UUIDString]];
    UNNotificationRequest *request = [UNNotificationRequest requestWithIdentifier:identifier
                                                                          content:content
                                                                          trigger:nil];

    // The first notice asks the user for leave; later ones get the same answer at once.
    QPointer<MacDesktopNotifier> notifier(this);
    [centre requestAuthorizationWithOptions:(UNAuthorizationOptionAlert | UNAuthorizationOptionSound)
                          completionHandler:^(BOOL granted, NSError *error) {
                              Q_UNUSED(error);
                              if (!granted) {
                                  QMetaObject::invokeMethod(
                                      qApp,
                                      [notifier] {
                                          if (notifier)
                                              notifier->tellRefused();
                                      },
                                      Qt::QueuedConnection);
                                  return;
                              }
                              [centre addNotificationRequest:request withCompletionHandler:nil];
                          }];
}

void MacDesktopNotifier::tellRefused()
{
    if (m_told)
        return;
    m_told = true;
    qCInfo(lcNotifications).noquote() << "Notices are not allowed in System Settings: they show in the window only";
}

} // namespace velmora
