# What the user is told of a settled payment: the snack bar and a desktop
# notification through a fake notification service on a private D-Bus.
velmora_add_test(NAME payment_notices_test LABEL integration
  SOURCES integration/payment_notices_test.cpp fixtures/fake_notifications.h fixtures/fake_notifications.cpp)
