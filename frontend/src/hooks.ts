import type { Reroute } from '@sveltejs/kit';

// Pages are also reached by their file names: the main window opens
// "index.html", and the shell serves "/app.html" for "/app". The router maps
// a page's file name to its route.
export function routeForPath(pathname: string): string {
	if (!pathname.endsWith('.html')) return pathname;
	const route = pathname.slice(0, -'.html'.length);
	if (route === '/index' || route === '/200') return '/';
	return route.endsWith('/index') ? route.slice(0, -'index'.length) : route;
}

export const reroute: Reroute = ({ url }) => routeForPath(url.pathname);
