// (to be written)
#include "archive/ArchiveContext.h"
ArchiveContext::ArchiveContext() {}
ArchiveContext::~ArchiveContext() {}
int ArchiveContext::Load() { return 0; }
int ArchiveContext::OpenWithList(LPCSTR) { return 0; }
DWORD ArchiveContext::QueryFileSize(HANDLE) { return 0; }
DWORD ArchiveContext::ReadWholeFile(HANDLE, void*, DWORD) { return 0; }
void ArchiveContext::CloseAll() {}
void ArchiveContext::Unload() {}
