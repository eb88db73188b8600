# Files of app/models (paths relative to app/).
