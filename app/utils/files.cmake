# Files of app/utils (paths relative to app/).
