// The module's one export. Filled in by the frame subsystem.
extern "C" {
__attribute__((visibility("default"))) extern const int _mod_descrip;
const int _mod_descrip = 0;
}
