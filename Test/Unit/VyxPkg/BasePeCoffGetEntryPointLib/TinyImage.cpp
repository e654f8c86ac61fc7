// The smallest image a PE linker makes with a debug directory: the real layout to read names from.
extern "C" unsigned long long Entry(void *, void *) {
  return 0;
}
