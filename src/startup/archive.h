// The stub's own file: opening and proving it, its header block and its end record.
#pragma once

void OpenArchive();
void CloseArchive();
void VerifyStub();
void ReadHeaderBlock();
void CheckEndRecord();
