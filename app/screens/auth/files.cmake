# Files of app/screens/auth (paths relative to app/).
