// The product API's routes for the builder screens: the conventions Claude
// follows for each project type, "GET /app/conventions/<type>", answering
// { version, markdown }. Seed `state.conventions`, keyed by the type; a type
// that is not seeded answers 404. Failures go through the server's injection
// ("/__test/fail").
//
// For the logo's site-icon search, sites with each kind of icon link under
// "/icon-sites/<name>/" (apple: a 180-pixel apple-touch icon and a 32-pixel PNG;
// ico: only a favicon.ico; svg: an SVG icon; big: only an icon over 300 KB;
// gif: only a GIF; none: no icon link), their icons under
// "/icon-sites/<name>/icons/<file>", and the favicon service
// "/favicon-service?domain=<host>&sz=<size>", answering a PNG unless
// `state.faviconService` is false.
import { apiError, bearerPerson, send } from '../util.mjs';

const PNG = Buffer.from(
	'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
	'base64'
);
const ICONS = {
	'apple-180.png': ['image/png', PNG],
	'icon-32.png': ['image/png', PNG],
	'favicon.ico': ['image/x-icon', Buffer.from([0, 0, 1, 0, 1, 0])],
	'logo.svg': [
		'image/svg+xml',
		Buffer.from(
			'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><rect width="8" height="8"/></svg>'
		)
	],
	'big.png': ['image/png', Buffer.concat([PNG, Buffer.alloc(320 * 1024)])],
	'anim.gif': ['image/gif', Buffer.from('GIF89a')]
};
const SITES = {
	apple:
		'<link rel="icon" type="image/png" sizes="32x32" href="icons/icon-32.png"><link rel="apple-touch-icon" sizes="180x180" href="/icon-sites/apple/icons/apple-180.png">',
	ico: '<link rel="icon" href="icons/favicon.ico">',
	svg: '<link rel="icon" type="image/svg+xml" href="icons/logo.svg">',
	big: '<link rel="apple-touch-icon" href="icons/big.png">',
	gif: '<link rel="icon" href="icons/anim.gif">',
	none: '<meta charset="utf-8">'
};

function siteRoutes(state, res, url) {
	const page = /^\/icon-sites\/([a-z]+)\/$/.exec(url.pathname);
	if (page && SITES[page[1]] !== undefined) {
		const html = `<!doctype html><html><head><title>${page[1]}</title>${SITES[page[1]]}</head><body></body></html>`;
		return (send(res, 200, html, { 'Content-Type': 'text/html; charset=utf-8' }), true);
	}
	const icon = /^\/icon-sites\/[a-z]+\/icons\/([a-z0-9.-]+)$/.exec(url.pathname);
	if (icon && ICONS[icon[1]]) {
		const [type, bytes] = ICONS[icon[1]];
		return (send(res, 200, bytes, { 'Content-Type': type }), true);
	}
	if (url.pathname === '/favicon-service') {
		state.faviconAsked.push(url.searchParams.get('domain'));
		if (!state.faviconService) return (send(res, 404, 'no icon'), true);
		return (send(res, 200, PNG, { 'Content-Type': 'image/png' }), true);
	}
	return false;
}

const TYPES = [
	'webflow',
	'tarnwick_webflow',
	'astro',
	'tarnwick_astro',
	'sveltekit',
	'shopify',
	'hono',
	'void'
];

const sample = (type) => ({
	version: 3,
	markdown: `# Convenzioni Quilo: ${type}\n\nChiedi i requisiti con .quilo/ask.json, poi scrivi .quilo/result.json.\n`
});

export function builderRoutes(state) {
	state.onReset(() => {
		state.conventions = Object.fromEntries(TYPES.map((type) => [type, sample(type)]));
		state.faviconService = true;
		state.faviconAsked = [];
	});
	return async function handle(req, res, url) {
		if (req.method === 'GET' && siteRoutes(state, res, url)) return true;
		const match = /^\/app\/conventions\/([^/]+)$/.exec(url.pathname);
		if (!match) return false;
		if (req.method !== 'GET') return (apiError(res, 405, 'metodo non ammesso'), true);
		if (!bearerPerson(state, req)) return (apiError(res, 401, 'sessione non valida'), true);
		const conventions = state.conventions[decodeURIComponent(match[1])];
		if (!conventions) return (apiError(res, 404, 'convenzioni non trovate per questo tipo'), true);
		return (send(res, 200, conventions), true);
	};
}
