# Files of app/platform (paths relative to app/).
