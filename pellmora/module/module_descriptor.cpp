// The module's one export, compiled only into the module itself.

#include "pellmora/module/activation.h"

extern "C" {
__attribute__((visibility("default"))) extern const pellmora::ModuleDescriptor _mod_descrip;

const pellmora::ModuleDescriptor _mod_descrip = {
    pellmora::MODULE_SIGNATURE,     pellmora::MODULE_DESCRIPTOR_VERSION,
    pellmora::MODULE_PLATFORM_CODE, pellmora::moduleStartup,
    pellmora::moduleShutdown,       pellmora::SERVER_TABLE,
};
}
