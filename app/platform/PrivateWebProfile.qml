import QtWebEngine

// The browser profile of the client's own local pages (the stream page, the
// camera capture): off the record, so nothing they hold (a stream token, a
// face image, camera grants) is written to disk. Made once, on first use, by
// WebProfiles.privateProfile(); never name this type in a file that start-up
// loads, or Qt WebEngine loads with it.
WebEngineProfile {
    offTheRecord: true
}
