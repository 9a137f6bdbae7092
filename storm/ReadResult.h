// What a read of member bytes, and each decoder stage behind it, gives.
#ifndef STORM_READRESULT_H
#define STORM_READRESULT_H

namespace storm {

enum class ReadResult {
    Ok,
    Unsupported,  // a patch member, or a compression we lack
    Corrupt,      // bad sector table, bad stream, or a piece of the wrong length
    SourceError,  // the source could not give bytes it should hold
    NoMemory,
};

}  // namespace storm

#endif
