// The product API's routes for the agent screens. Each screen family keeps its
// routes in a file of its own, and its seedable data through `state.onReset`,
// so every test starts from the default data.
export function agentRoutes(state) {
	return async function handle(req, res, url, body) {
		return false;
	};
}
