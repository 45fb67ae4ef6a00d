// A library that loads but serves no classes: it has no DllGetClassObject.
extern "C" int hr_com_test_no_entry() { return 0; }
