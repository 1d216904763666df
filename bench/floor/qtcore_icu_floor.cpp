// The floor of the report benchmark: a program that does nothing but is linked against QtCore and ICU, the
// libraries the command line cannot do without, so that its start-up shows what loading them costs here.
#include <QtGlobal>

#include <unicode/uversion.h>

int main() {
    // Touch both libraries so that the linker keeps them.
    UVersionInfo icu{};
    u_getVersion(icu);
    return qVersion() && icu[0] ? 0 : 1;
}
