import { describe, expect, it } from 'vitest';
import { routeForPath } from './hooks';

describe('routeForPath', () => {
	it.each([
		['/index.html', '/'],
		['/200.html', '/'],
		['/app.html', '/app'],
		['/admin.html', '/admin'],
		['/call.html', '/call'],
		['/login.html', '/login'],
		['/docs/index.html', '/docs/'],
		['/', '/'],
		['/app', '/app'],
		['/preview', '/preview'],
		['/_app/version.json', '/_app/version.json']
	])('%s is the route %s', (path, route) => {
		expect(routeForPath(path)).toBe(route);
	});
});
