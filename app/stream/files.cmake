# Files of app/stream (paths relative to app/).
