#include "plutil/tool.h"

int main(int argc, char** argv) { return RunPlutil(argc, argv, stdout, stderr); }
