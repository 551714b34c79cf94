// The shell serves "index.html" for "/preview"; the router draws it.
export const prerender = false;
