# The billing page and its dialogs at the client's smallest window and its
# usual one: nothing spills or is cut off (screenshots of both to compare).
velmora_add_test(NAME billing_layout_test LABEL ui SOURCES ui/billing_layout_test.cpp)
