// The customer-account GraphQL endpoint: answers the `Account` query for the
// person behind the bare access token in "Authorization".
import { parseJson, send } from '../util.mjs';

function companyNode(company, ns) {
	if (!company) return null;
	return {
		id: company.id,
		name: company.name,
		logo: company.logo
			? { reference: { image: { url: company.logo.url, altText: company.logo.altText ?? null } } }
			: null,
		color: company.color ? { value: company.color } : null,
		colorSecondary: company.colorSecondary ? { value: company.colorSecondary } : null,
		_ns: ns
	};
}

export function graphqlRoutes(state) {
	return async function handle(req, res, url, body) {
		if (!url.pathname.endsWith('/graphql') || req.method !== 'POST') return false;
		const person = state.bearer(req.headers.authorization ?? '');
		if (!person) {
			send(res, 401, { errors: [{ message: 'Unauthorized' }] });
			return true;
		}
		const request = parseJson(body);
		if (!request || typeof request.query !== 'string' || !/customer/.test(request.query)) {
			send(res, 200, { errors: [{ message: 'unsupported query' }] });
			return true;
		}
		const ns = request.variables?.ns;
		if (typeof ns !== 'string' || !ns) {
			send(res, 200, {
				errors: [{ message: 'Variable $ns of required type String! was not provided.' }]
			});
			return true;
		}
		const nodes = person.companies.map((id) => ({ company: companyNode(state.company(id), ns) }));
		for (const node of nodes) if (node.company) delete node.company._ns;
		send(res, 200, {
			data: {
				customer: {
					displayName: person.name,
					emailAddress: { emailAddress: person.email },
					companyContacts: { nodes }
				}
			}
		});
		return true;
	};
}
