// The window's title for each route, from the dictionaries: the router's
// announcer reads it after every navigation, so a route without one would be
// announced as an untitled page. A screen that needs a more precise title
// (a module's name) sets its own <title> inside <svelte:head>; this one is the
// fallback for every route.
import type { Dictionary } from '$lib/texts';

export type PageTitleKey = keyof Dictionary['pageTitles'];

const BY_ROUTE: Record<string, PageTitleKey> = {
	'/': 'start',
	'/login': 'login',
	'/app': 'app',
	'/admin': 'admin',
	'/call': 'call',
	'/preview': 'preview'
};

/** The title of a route (the router's route id), or of the error page shown in its place. */
export function pageTitleKey(
	routeId: string | null,
	status: number,
	failed: boolean
): PageTitleKey {
	if (failed || routeId === null) return status === 404 ? 'notFound' : 'error';
	return BY_ROUTE[routeId] ?? BY_ROUTE[`/${routeId.split('/')[1] ?? ''}`] ?? 'start';
}
