# Files of app/services (paths relative to app/).
