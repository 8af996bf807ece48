/* Preloaded into the viewer that the sanitized tests start: dlclose leaves
   every library loaded. GLX unloads the GL driver while the program exits,
   before LeakSanitizer looks; with the driver still mapped, each leak it
   finds names the library that made the allocation, so scripts/lsan.supp
   can suppress the driver's own leaks by name and any other leak stays
   visible. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
