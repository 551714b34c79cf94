// Loaded into every Node process of the browser and real-app suites
// (NODE_OPTIONS=--import): a request made without a signal of its own gives up
// after a minute and names what it asked for, instead of waiting for Node's
// five-minute header timeout and then the suite's limit.
const LIMIT_MS = Number(process.env.QUILO_TEST_FETCH_LIMIT_MS) || 60_000;
const plain = globalThis.fetch;

function described(input, init) {
	const method = init?.method ?? (input instanceof Request ? input.method : 'GET');
	const url = input instanceof Request ? input.url : String(input);
	return `${method} ${url}`;
}

globalThis.fetch = async function fetchWithLimit(input, init) {
	if (init?.signal || (input instanceof Request && input.signal)) return plain(input, init);
	try {
		return await plain(input, { ...init, signal: AbortSignal.timeout(LIMIT_MS) });
	} catch (error) {
		if (error?.name !== 'TimeoutError') throw error;
		throw new Error(`${described(input, init)} gave no answer within ${LIMIT_MS} ms`, {
			cause: error
		});
	}
};
