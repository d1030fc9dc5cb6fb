#include "KelvraRecordMain.h"

int main(int argc, char** argv) {
    return KelvraRecordMain(argc, argv);
}
