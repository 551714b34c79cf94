// The stand-in servers' data: people, companies and their modules, issued
// tokens and codes, injected failures and the record of requests. Tests seed it
// through the control routes; `reset` puts the default set back.

export function defaultSeed() {
	return {
		people: [
			{
				email: 'anna@rossi.test',
				name: 'Anna Rossi',
				isAdmin: false,
				companies: ['gid://shopify/Company/42']
			},
			{
				email: 'team@quilo.test',
				name: 'Marta Team',
				isAdmin: true,
				companies: []
			},
			{
				email: 'nuovo@cliente.test',
				name: '',
				isAdmin: false,
				companies: []
			}
		],
		companies: [
			{
				id: 'gid://shopify/Company/42',
				name: 'Rossi Arredamenti',
				logo: { url: 'https://cdn.example.test/rossi.png', altText: null },
				color: '#A0522D ',
				colorSecondary: 'blue',
				modules: [
					{
						id: 'site_builder',
						instance: 'sb-1',
						status: 'active',
						label: 'Sito vetrina',
						group: 'sites'
					},
					{ id: 'archivio', instance: 'ar-1', status: 'trial', endsAt: '2026-12-31' },
					{ id: 'quotes', instance: 'qu-1', status: 'paused' },
					{ id: 'unknown_module', instance: 'x-1', status: 'active' }
				]
			}
		]
	};
}

export class State {
	constructor() {
		this.resetHooks = [];
		this.reset();
	}

	/** A route family's own data: `fill` runs now and at every reset. */
	onReset(fill) {
		this.resetHooks.push(fill);
		fill();
	}

	reset() {
		this.seed = defaultSeed();
		this.accessTokens = new Map(); // token -> { email, expiresAt }
		this.refreshTokens = new Map(); // token -> { email, spent }
		this.codes = new Map(); // code -> { email, clientId, redirectUri, challenge, nonce, used }
		this.authorizations = []; // authorize requests as received
		this.failures = []; // { method, path, status, body, network, times }
		this.requests = []; // { method, path, query, headers, body }
		this.errorsReceived = [];
		this.tokenLifetime = 3600;
		this.clientId = process.env.QUILO_STANDIN_CLIENT_ID || null;
		for (const fill of this.resetHooks) fill();
	}

	person(email) {
		return this.seed.people.find((p) => p.email === email) ?? null;
	}

	company(id) {
		return this.seed.companies.find((c) => c.id === id || c.id.endsWith(`/${id}`)) ?? null;
	}

	/** The person behind a live access token, or null. */
	bearer(tokenText) {
		const entry = this.accessTokens.get(tokenText);
		if (!entry || entry.expiresAt <= Date.now()) return null;
		return this.person(entry.email);
	}

	/** The first injected failure matching the request, counting it down. */
	takeFailure(method, path) {
		const at = this.failures.findIndex(
			(f) =>
				(!f.method || f.method === method) &&
				(f.path === path || (f.path.endsWith('*') && path.startsWith(f.path.slice(0, -1))))
		);
		if (at < 0) return null;
		const failure = this.failures[at];
		if (failure.times !== undefined) {
			failure.times -= 1;
			if (failure.times <= 0) this.failures.splice(at, 1);
		}
		return failure;
	}
}
