// The product API's connected-tools routes ("mcp" activations): the view, tool
// calls with their history, saved prompts' runs started and reported, for the
// client ("/app/tools/<company>/<instance>"); the team's connection settings,
// tool visibility and saved prompts ("/app/admin/tools/<company>/<instance>").
// The staff's view carries "admin": the settings (never the secret, only
// "hasSecret"), every tool with its "visible" and "promptOnly", every prompt.
// A server address containing "down" answers a save with an "error"; one
// containing "oauth" needs an account, connected through "/connect" and the
// control route "POST /__tools/signed-in" {activation, by?} (the browser's
// sign-in finishing).
// Activations are seeded in `state.tools`, keyed "<company>/<instance>" with
// the numeric company id; `state.tools.calls` of each records every call.
// The tools behave by name, so a test can ask for each kind of answer:
//   echo            a text item with the arguments as JSON
//   list_orders     structured content { orders: [...] } of `count` rows
//   fail            an error result (isError)
//   delete_all      destructive; answers a text
//   anything else   a text item naming the tool
import { apiError, bearerPerson, parseJson, send } from '../util.mjs';

export function defaultTools() {
	return {
		'42/mcp-1': {
			configured: true,
			connection: null,
			claude: { name: 'quilo-rossi', hasKey: false },
			prompts: [
				{
					id: 1,
					name: 'weekly_orders',
					title: 'Weekly orders',
					description: 'A summary of the orders of a week.',
					args: [
						{ name: 'from', label: 'From', type: 'text', required: true },
						{ name: 'note', label: 'Note', type: 'textarea', required: false }
					]
				}
			],
			runs: [],
			settings: {
				url: 'https://mcp.gestionale.test/mcp',
				auth: 'bearer',
				headerName: '',
				clientId: '',
				scope: '',
				secret: 'stored-token',
				toolsAt: 1_765_000_000
			},
			hidden: [],
			promptOnly: [],
			nextPrompt: 2,
			tools: [
				{
					name: 'echo',
					title: 'Echo',
					description: 'Sends back what it gets.',
					inputSchema: {
						type: 'object',
						properties: {
							amount: { type: 'number', title: 'Amount' },
							colour: { enum: ['red', 'green', 'blue'], title: 'Colour' },
							tags: { type: 'array', items: { type: 'string' }, title: 'Tags' }
						},
						required: ['amount']
					}
				},
				{
					name: 'list_orders',
					description: 'Lists the orders.',
					annotations: { readOnlyHint: true },
					inputSchema: {
						type: 'object',
						properties: { count: { type: 'integer', default: 3 } }
					}
				},
				{ name: 'fail', description: 'Always answers an error.' },
				{
					name: 'delete_all',
					title: 'Delete everything',
					annotations: { destructiveHint: true }
				}
			],
			calls: []
		}
	};
}

function answer(tool, args) {
	switch (tool) {
		case 'echo':
			return { content: [{ type: 'text', text: JSON.stringify(args) }] };
		case 'list_orders': {
			const count = Number(args.count ?? 3);
			const orders = Array.from({ length: count }, (_, i) => ({ id: i + 1, total: (i + 1) * 10 }));
			return {
				structuredContent: { orders },
				content: [{ type: 'text', text: JSON.stringify({ orders }) }]
			};
		}
		case 'fail':
			return { isError: true, content: [{ type: 'text', text: 'The order does not exist.' }] };
		default:
			return { content: [{ type: 'text', text: `${tool} done` }] };
	}
}

/** The staff's "admin" member: settings without the secret, every tool and prompt. */
function adminView(activation) {
	const { secret, ...settings } = activation.settings;
	return {
		...settings,
		hasSecret: Boolean(secret),
		...(activation.settings.lastError ? { lastError: activation.settings.lastError } : {}),
		tools: activation.tools.map((t) => ({
			name: t.name,
			...(t.title ? { title: t.title } : {}),
			...(t.description ? { description: t.description } : {}),
			visible: !activation.hidden.includes(t.name),
			promptOnly: activation.promptOnly.includes(t.name)
		})),
		prompts: activation.prompts,
		...(activation.connection ? { connection: activation.connection } : {})
	};
}

/** What the client sees: visible tools that are not for prompts only, visible prompts. */
function clientView(activation, staff) {
	const {
		calls: _c,
		runs: _r,
		settings: _s,
		hidden,
		promptOnly,
		nextPrompt: _n,
		...view
	} = activation;
	return {
		...view,
		tools: view.tools.filter(
			(t) => staff || (!hidden.includes(t.name) && !promptOnly.includes(t.name))
		),
		prompts: view.prompts
			.filter((p) => staff || p.visible !== false)
			.map(({ body: _body, ...p }) => p),
		...(staff ? { admin: adminView(activation) } : {})
	};
}

const PROMPT_FIELDS = ['name', 'title', 'description', 'body', 'visible', 'args'];
function promptFrom(input) {
	const prompt = {};
	for (const field of PROMPT_FIELDS) if (input && field in input) prompt[field] = input[field];
	return prompt;
}

function handleStaff(activation, req, res, rest, body) {
	const key = `${req.method} ${rest}`;
	if (key === 'PUT ') {
		const input = parseJson(body) ?? {};
		const url = String(input.url ?? '');
		if (!url) return apiError(res, 400, "manca l'indirizzo");
		const previous = activation.settings;
		activation.settings = {
			url,
			auth: String(input.auth ?? 'none'),
			headerName: String(input.headerName ?? ''),
			clientId: String(input.clientId ?? ''),
			scope: String(input.scope ?? ''),
			secret: typeof input.secret === 'string' ? input.secret : previous.secret,
			toolsAt: Math.floor(Date.now() / 1000)
		};
		if (url.includes('oauth') && !activation.connection)
			activation.connection = { connected: false };
		const error = url.includes('down') ? 'connessione rifiutata' : undefined;
		if (error) activation.settings.lastError = error;
		return send(res, 200, { admin: adminView(activation), ...(error ? { error } : {}) });
	}
	if (key === 'POST /refresh') {
		activation.settings.toolsAt = Math.floor(Date.now() / 1000);
		return send(res, 204);
	}
	if (key === 'PUT /visible') {
		const names = parseJson(body)?.visible;
		activation.hidden = Array.isArray(names)
			? activation.tools.map((t) => t.name).filter((n) => !names.includes(n))
			: [];
		return send(res, 204);
	}
	if (key === 'PUT /prompt-only') {
		const names = parseJson(body)?.tools;
		activation.promptOnly = Array.isArray(names) ? names.map(String) : [];
		return send(res, 204);
	}
	if (key === 'POST /prompts') {
		const prompt = { id: activation.nextPrompt++, ...promptFrom(parseJson(body)) };
		if (!prompt.name)
			prompt.name = String(prompt.title ?? '')
				.toLowerCase()
				.replace(/\W+/g, '_');
		activation.prompts.push(prompt);
		return send(res, 201, { id: prompt.id });
	}
	const one = /^(PUT|DELETE) \/prompts\/(\d+)$/.exec(key);
	if (one) {
		const at = activation.prompts.findIndex((p) => p.id === Number(one[2]));
		if (at < 0) return apiError(res, 404, 'prompt non trovato');
		if (one[1] === 'DELETE') activation.prompts.splice(at, 1);
		else Object.assign(activation.prompts[at], promptFrom(parseJson(body)));
		return send(res, 204);
	}
	return apiError(res, 404, `no route ${req.method} ${rest}`);
}

export function toolsRoutes(state) {
	state.onReset(() => (state.tools = defaultTools()));
	return async function handle(req, res, url, body) {
		if (url.pathname === '/__tools/signed-in' && req.method === 'POST') {
			const input = parseJson(body) ?? {};
			const activation = state.tools[input.activation];
			if (!activation) return (apiError(res, 404, 'modulo non trovato'), true);
			const at = Math.max(Math.floor(Date.now() / 1000), (activation.connection?.at ?? 0) + 1);
			activation.connection = { connected: true, at, by: input.by ?? 'admin:team' };
			return (send(res, 200, activation.connection), true);
		}
		const staff = /^\/app\/admin\/tools\/([^/]+)\/([^/]+)((?:\/[^/]+)*)$/.exec(url.pathname);
		if (staff) {
			const person = bearerPerson(state, req);
			if (!person) return (apiError(res, 401, 'sessione non valida'), true);
			if (!person.isAdmin) return (apiError(res, 403, 'solo per il team'), true);
			const [, company, instance, rest = ''] = staff.map((p) => (p ? decodeURIComponent(p) : p));
			const activation = state.tools[`${company}/${instance}`];
			if (!activation) return (apiError(res, 404, 'modulo non trovato'), true);
			handleStaff(activation, req, res, rest, body);
			return true;
		}
		const match = /^\/app\/tools\/([^/]+)\/([^/]+)((?:\/[^/]+)*)$/.exec(url.pathname);
		if (!match) return false;
		const person = bearerPerson(state, req);
		if (!person) return (apiError(res, 401, 'sessione non valida'), true);
		const [, company, instance, rest = ''] = match.map((p) => (p ? decodeURIComponent(p) : p));
		const activation = state.tools[`${company}/${instance}`];
		if (!activation) return (apiError(res, 404, 'modulo non trovato'), true);
		const key = `${req.method} ${rest}`;

		if (key === 'GET ') {
			const staff = person.isAdmin && !req.headers['x-quilo-as-client'];
			return (send(res, 200, clientView(activation, staff)), true);
		}
		if (key === 'POST /connect') {
			return (
				send(res, 200, { url: `https://accounts.stand-in.test/sign-in?mcp=${instance}` }),
				true
			);
		}
		if (key === 'DELETE /connect') {
			if (activation.connection) activation.connection = { connected: false };
			return (send(res, 204), true);
		}
		if (key === 'POST /claude') {
			activation.claude.hasKey = true;
			return (
				send(res, 200, {
					name: activation.claude.name,
					url: 'https://mcp.stand-in.test/mcp',
					key: 'qmk_issued-key_1'
				}),
				true
			);
		}
		if (key === 'DELETE /claude') {
			activation.claude.hasKey = false;
			return (send(res, 204), true);
		}
		if (key === 'GET /runs') return (send(res, 200, { runs: activation.runs }), true);
		const start = /^POST \/prompts\/(\d+)\/run$/.exec(key);
		if (start) {
			const prompt = activation.prompts.find((p) => p.id === Number(start[1]));
			if (!prompt) return (apiError(res, 404, 'prompt non trovato'), true);
			const input = parseJson(body) ?? {};
			const id = `run-${activation.runs.length + 1}`;
			activation.runs.unshift({
				id,
				title: prompt.title,
				args: input.args ?? {},
				at: Math.floor(Date.now() / 1000),
				ms: 0,
				ok: null,
				by: `client:${person.email}`
			});
			const text = Object.entries(input.args ?? {}).reduce(
				(t, [k, v]) => t.replaceAll(`{{${k}}}`, String(v)),
				`Riassumi gli ordini dal {{from}}. {{note}}`
			);
			return (
				send(res, 200, {
					run: id,
					name: activation.claude.name,
					url: 'https://mcp.stand-in.test/mcp',
					key: 'qmk_standin',
					text
				}),
				true
			);
		}
		const finish = /^POST \/runs\/([^/]+)$/.exec(key);
		if (finish) {
			const run = activation.runs.find((r) => r.id === finish[1]);
			if (!run) return (apiError(res, 404, 'esecuzione non trovata'), true);
			Object.assign(run, parseJson(body) ?? {});
			return (send(res, 204), true);
		}
		if (key === 'GET /calls') return (send(res, 200, { calls: activation.calls }), true);
		if (key === 'POST /call') {
			const input = parseJson(body);
			const tool = activation.tools.find((t) => t.name === input?.tool);
			if (!tool) return (apiError(res, 404, 'strumento non trovato'), true);
			const result = answer(tool.name, input.args ?? {});
			activation.calls.unshift({
				at: Math.floor(Date.now() / 1000),
				tool: tool.name,
				args: input.args ?? {},
				ok: !result.isError,
				ms: 42,
				...(result.isError ? { error: result.content[0].text } : {}),
				by: person.isAdmin ? 'admin:team' : `client:${person.email}`
			});
			return (send(res, 200, result), true);
		}
		return (apiError(res, 404, `no route ${req.method} ${url.pathname}`), true);
	};
}
