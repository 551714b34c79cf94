// The native site review's commands as the front end uses them, answered
// inside the page for the browser suites: `iterate_*` keep the review's
// channel and what the app evaluates in the overlay, screenshots answer a
// small PNG, `review_*` keep the run folders' files in memory. Added with
// `page.addInitScript(fakeReview, setup)` after the fake shell.
//
// window.__REVIEW__: { starts, channel, evals, navigations, stops, files }.
// Test helpers: `reviewBinding(page, message, context)` plays the overlay,
// `reviewClose(page)` plays the browser window being closed.

/** Init script; `setup.workspace` is the review workspace folder. */
export function fakeReview(setup = {}) {
	const fake = window.__QUILO_FAKE__;
	// A 1×1 PNG.
	const PNG =
		'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
	const review = {
		starts: [],
		channel: null,
		evals: [],
		navigations: [],
		stops: 0,
		fronts: 0,
		screenshots: [],
		files: {}
	};
	window.__REVIEW__ = review;
	const refuse = (url) => {
		let parsed;
		try {
			parsed = new URL(url);
		} catch {
			return true;
		}
		return parsed.protocol !== 'http:' && parsed.protocol !== 'https:';
	};
	fake.handle('iterate_start', (a) => {
		// The native side takes the site id as text only (it names the browser profile).
		if (typeof a.site !== 'string') throw 'invalid args `site` for command `iterate_start`';
		if (!/^[A-Za-z0-9]{1,64}$/.test(a.site)) throw `Not a site id: "${a.site}"`;
		if (typeof a.url !== 'string' || refuse(a.url)) throw 'This address cannot be reviewed.';
		if (typeof a.overlay !== 'string') throw 'invalid overlay';
		// A new start ends the earlier browser, whose channel then says "closed".
		if (review.channel) fake.send(review.channel, { method: 'closed' });
		review.starts.push({ site: a.site, url: a.url, overlay: a.overlay });
		review.channel = a.events;
		return null;
	});
	fake.handle('iterate_eval', (a) => {
		if (typeof a.expression !== 'string') throw 'invalid expression';
		review.evals.push({ expression: a.expression, context: a.context ?? null });
		return null;
	});
	fake.handle('iterate_navigate', (a) => {
		if (typeof a.url !== 'string' || refuse(a.url)) throw 'This address cannot be reviewed.';
		review.navigations.push(a.url);
		return null;
	});
	fake.handle('iterate_front', () => ((review.fronts += 1), null));
	fake.handle('iterate_stop', () => {
		review.stops += 1;
		review.channel = null;
		return null;
	});
	fake.handle('iterate_screenshot', (a) => (review.screenshots.push(a.clip ?? null), PNG));
	fake.handle('review_workspace', (a) => {
		const digits = (v) => typeof v === 'string' && /^[0-9]{1,20}$/.test(v);
		if (!digits(a.company) || !digits(a.instance)) throw 'company o istanza non valide';
		return setup.workspace ?? `/home/test/.local/share/quilo/review/${a.company}-${a.instance}`;
	});
	fake.handle('review_write_file', (_a, request) => {
		const site = decodeURIComponent(request.headers.get('x-site') ?? '');
		const run = request.headers.get('x-run') ?? '';
		const name = request.headers.get('x-name') ?? '';
		if (!request.bytes) throw "expected the file's bytes";
		if (!/^[A-Za-z0-9-]{1,40}$/.test(run)) throw `nome di file non valido: ${run}`;
		if (!/^[A-Za-z0-9_-][A-Za-z0-9._-]{0,79}$/.test(name)) throw `nome di file non valido: ${name}`;
		review.files[`${site}/.quilo/review/${run}/${name}`] = new TextDecoder().decode(
			request.bytes ?? new Uint8Array()
		);
		return null;
	});
	fake.handle('review_read_notes', (a) => {
		const prefix = `${a.site}/.quilo/review/${a.run}/`;
		return Object.entries(review.files)
			.filter(([path]) => path.startsWith(prefix) && path.endsWith('.json'))
			.map(([path, text]) => [path.slice(prefix.length), text])
			.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
	});
}

/** Plays the overlay: a binding call with `message` from execution context `context`. */
export const reviewBinding = (page, message, context = 1) =>
	page.evaluate(
		([m, c]) =>
			window.__QUILO_FAKE__.send(window.__REVIEW__.channel, {
				method: 'Runtime.bindingCalled',
				params: { name: '__quiloReview', payload: JSON.stringify(m), executionContextId: c }
			}),
		[message, context]
	);

/** Plays the review browser's window being closed. */
export const reviewClose = (page) =>
	page.evaluate(() => window.__QUILO_FAKE__.send(window.__REVIEW__.channel, { method: 'closed' }));
