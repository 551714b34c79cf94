#!/usr/bin/env node
// Stand-in for the servers Quilo talks to: the product API, the account host
// and the customer-account GraphQL endpoint, over plain HTTP on one port and
// HTTPS (with the test CA's certificate) on another. Every route family lives
// in routes/; test-control routes are under "/__test/".
//
//   node stand-in/server.mjs [--port 8787] [--https-port 8788 --cert FILE --key FILE]
//
// Prints "stand-in ready <port> [<https port>]" once listening. Port 0 takes
// a free port from the system (reported in that line, and in `ports` of
// start()); then only 127.0.0.1 is bound, so that parallel test runs never
// meet each other's servers on the other address family.
import { readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { parseArgs } from 'node:util';
import { accountRoutes } from './routes/account.mjs';
import { controlRoutes } from './routes/control.mjs';
import { graphqlRoutes } from './routes/customer-graphql.mjs';
import { appRoutes } from './routes/app.mjs';
import { blocksRoutes } from './routes/blocks.mjs';
import { consoleRoutes } from './routes/console.mjs';
import { callsRoutes } from './routes/calls.mjs';
import { agentRoutes } from './routes/agent.mjs';
import { toolsRoutes } from './routes/tools.mjs';
import { quotesRoutes } from './routes/quotes.mjs';
import { builderRoutes } from './routes/builder.mjs';
import { reviewRoutes } from './routes/review.mjs';
import { archiveRoutes } from './routes/archive.mjs';
import { productRoutes } from './routes/product-app.mjs';
import { State } from './state.mjs';
import { readBody, send } from './util.mjs';

const CORS = {
	'Access-Control-Allow-Origin': '*',
	'Access-Control-Allow-Headers': '*',
	'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
	'Access-Control-Expose-Headers': '*'
};

export function createHandler(state) {
	const families = [
		controlRoutes(state),
		accountRoutes(state),
		graphqlRoutes(state),
		appRoutes(state),
		// Before the blocks: it applies the review reports' actions.
		reviewRoutes(state),
		blocksRoutes(state),
		consoleRoutes(state),
		callsRoutes(state),
		agentRoutes(state),
		toolsRoutes(state),
		quotesRoutes(state),
		builderRoutes(state),
		archiveRoutes(state),
		// Last: it answers 404 for any other path under /app.
		productRoutes(state)
	];
	return async (req, res) => {
		for (const [k, v] of Object.entries(CORS)) res.setHeader(k, v);
		if (req.method === 'OPTIONS') return send(res, 204);
		const url = new URL(req.url, 'http://stand-in');
		const body = await readBody(req);
		if (!url.pathname.startsWith('/__test/')) {
			state.requests.push({
				method: req.method,
				path: url.pathname,
				query: url.search,
				headers: req.headers,
				body: body.toString('utf8')
			});
			const failure = state.takeFailure(req.method, url.pathname);
			if (failure) {
				// { delay } alone holds the request back, then answers it normally.
				if (failure.delay) await new Promise((ok) => setTimeout(ok, failure.delay));
				if (failure.network) return req.socket.destroy();
				if (failure.status !== undefined || !failure.delay) {
					const b = failure.body ?? { error: { message: `injected ${failure.status}` } };
					return send(res, failure.status ?? 500, b);
				}
			}
		}
		try {
			for (const family of families) if (await family(req, res, url, body)) return;
			send(res, 404, { error: { message: `no route ${req.method} ${url.pathname}` } });
		} catch (error) {
			send(res, 500, { error: { message: `stand-in failure: ${error.message}` } });
		}
	};
}

// Loopback only, on both address families: "localhost" may resolve to either.
// A port chosen by the system is bound on 127.0.0.1 alone: the same number on
// ::1 may belong to another program.
function listenLoopback(make, port) {
	const servers = [];
	const one = (host) =>
		new Promise((resolve, reject) => {
			const server = make();
			server.once('error', reject).listen(port, host, () => {
				servers.push(server);
				resolve(server.address().port);
			});
		});
	return one('127.0.0.1').then(async (bound) => {
		if (port !== 0) await one('::1').catch(() => undefined);
		return { port: bound, servers };
	});
}

export async function start({ port = 8787, httpsPort, cert, key } = {}) {
	const state = new State();
	const handler = createHandler(state);
	const bound = [await listenLoopback(() => http.createServer(handler), port)];
	if (httpsPort !== undefined && cert && key) {
		const tls = { cert: readFileSync(cert), key: readFileSync(key) };
		bound.push(await listenLoopback(() => https.createServer(tls, handler), httpsPort));
	}
	const servers = bound.flatMap((b) => b.servers);
	// WebSocket upgrades go to the route family that set `state.upgrade` (the calls sockets).
	for (const server of servers)
		server.on('upgrade', (req, socket, head) =>
			state.upgrade ? state.upgrade(req, socket, head) : socket.destroy()
		);
	return {
		state,
		ports: bound.map((b) => b.port),
		close: () => {
			// A reset closes the calls' sockets and media sessions too, so nothing keeps the process.
			state.reset();
			return Promise.all(
				servers.map((s) => {
					s.closeAllConnections?.();
					return new Promise((r) => s.close(r));
				})
			);
		}
	};
}

if (import.meta.url === `file://${process.argv[1]}`) {
	const { values } = parseArgs({
		options: {
			port: { type: 'string', default: '8787' },
			'https-port': { type: 'string' },
			cert: { type: 'string' },
			key: { type: 'string' }
		}
	});
	const running = await start({
		port: Number(values.port),
		httpsPort: values['https-port'] ? Number(values['https-port']) : undefined,
		cert: values.cert,
		key: values.key
	});
	console.log(`stand-in ready ${running.ports.join(' ')}`);
	const stop = () => running.close().then(() => process.exit(0));
	process.on('SIGTERM', stop);
	process.on('SIGINT', stop);
}
