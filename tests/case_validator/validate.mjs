// Checks a CASE/UCO graph in JSON-LD against the SHACL shapes of the CASE and UCO ontologies.
//
//   node validate.mjs ONTOLOGY_DIR GRAPH.jsonld
//
// Every .ttl file below ONTOLOGY_DIR is loaded as shapes and as ontology: the graph is validated together
// with the ontology's triples, so that sh:class and sh:targetClass see the subclasses UCO declares (as
// pySHACL's ont_graph does). rdf-validate-shacl runs the core constraints; it has no SPARQL engine, so the
// two SPARQL constraints of UCO's core that decide conformance are checked here on the same triples: no
// UcoThing is a blank node, and no facet belongs to two objects. Identifiers that do not end in a UUID
// (UCO's advice, of severity Info) are counted.
//
// Prints every violation and warning, one per line, then "conforms: N triples" or "does not conform: V
// violations, W warnings". Exit status: 0 conforms, 1 does not, 2 the graph or the ontology cannot be read.

import fs from 'node:fs';
import path from 'node:path';

import jsonld from 'jsonld';
import N3 from 'n3';
import SHACLValidator from 'rdf-validate-shacl';
import factory from 'rdf-validate-shacl/src/defaultEnv.js';

const RDF_TYPE = 'http://www.w3.org/1999/02/22-rdf-syntax-ns#type';
const SUBCLASS_OF = 'http://www.w3.org/2000/01/rdf-schema#subClassOf';
const SH = 'http://www.w3.org/ns/shacl#';
const UCO_THING = 'https://ontology.unifiedcyberontology.org/uco/core/UcoThing';
const HAS_FACET = 'https://ontology.unifiedcyberontology.org/uco/core/hasFacet';
const ENDS_IN_UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[0-5][0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

function turtleFiles(dir) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...turtleFiles(full));
    else if (entry.name.endsWith('.ttl')) found.push(full);
  }
  return found.sort();
}

// The classes below `root` by rdfs:subClassOf, `root` included.
function subclassesOf(root, quads) {
  const children = new Map();
  for (const q of quads) {
    if (q.predicate.value !== SUBCLASS_OF) continue;
    if (!children.has(q.object.value)) children.set(q.object.value, []);
    children.get(q.object.value).push(q.subject.value);
  }
  const all = new Set([root]);
  const todo = [root];
  while (todo.length) {
    for (const child of children.get(todo.pop()) || []) {
      if (!all.has(child)) {
        all.add(child);
        todo.push(child);
      }
    }
  }
  return all;
}

// UCO core's SPARQL constraints, on the graph's triples.
function sparqlChecks(data, ontology) {
  const problems = [];
  const things = subclassesOf(UCO_THING, ontology);
  const owners = new Map();
  let notUuid = 0;
  const seen = new Set();
  for (const q of data) {
    if (q.predicate.value === RDF_TYPE && things.has(q.object.value)) {
      if (q.subject.termType === 'BlankNode')
        problems.push(`Violation ${q.subject.value}: UcoThings are required to not be blank nodes (a ${q.object.value})`);
      else if (!seen.has(q.subject.value)) {
        seen.add(q.subject.value);
        if (!ENDS_IN_UUID.test(q.subject.value)) notUuid++;
      }
    }
    if (q.predicate.value === HAS_FACET) {
      const owner = owners.get(q.object.value);
      if (owner !== undefined && owner !== q.subject.value)
        problems.push(`Violation ${q.object.value}: hasFacet must not be used to link two objects to one Facet (${owner}, ${q.subject.value})`);
      owners.set(q.object.value, q.subject.value);
    }
  }
  return { problems, notUuid };
}

async function main() {
  const [ontologyDir, graphFile] = process.argv.slice(2);
  if (!ontologyDir || !graphFile) {
    console.error('usage: node validate.mjs ONTOLOGY_DIR GRAPH.jsonld');
    return 2;
  }
  const ontology = [];
  for (const file of turtleFiles(ontologyDir))
    ontology.push(...new N3.Parser({ baseIRI: 'file://' + file }).parse(fs.readFileSync(file, 'utf8')));
  if (ontology.length === 0) {
    console.error(`no ontology below ${ontologyDir}`);
    return 2;
  }
  // Strict JSON-LD: a term the context does not define is an error, not a dropped triple.
  const document = JSON.parse(fs.readFileSync(graphFile, 'utf8'));
  const nquads = await jsonld.toRDF(document, { format: 'application/n-quads', safe: true });
  const data = new N3.Parser({ format: 'N-Quads' }).parse(nquads);

  // No SPARQL engine: its constraints are left to sparqlChecks().
  const shapes = ontology.filter((q) => q.predicate.value !== SH + 'sparql');
  const validator = new SHACLValidator(factory.dataset(shapes), { factory, importGraph: () => factory.dataset() });
  const report = await validator.validate(factory.dataset([...ontology, ...data]));

  let violations = 0;
  let warnings = 0;
  let infos = 0;
  for (const result of report.results) {
    const severity = result.severity ? result.severity.value.replace(SH, '') : 'Violation';
    if (severity === 'Info') {
      infos++;
      continue;
    }
    if (severity === 'Warning') warnings++;
    else violations++;
    const message = result.message.map((m) => m.value).join(' ');
    const component = result.sourceConstraintComponent ? result.sourceConstraintComponent.value.replace(SH, '') : '';
    console.log(`${severity} ${result.focusNode ? result.focusNode.value : ''} ${result.path ? result.path.value : ''}: ${component} ${message}`.trim());
  }
  const { problems, notUuid } = sparqlChecks(data, ontology);
  for (const problem of problems) console.log(problem);
  violations += problems.length;
  if (violations || warnings) {
    console.log(`does not conform: ${violations} violations, ${warnings} warnings`);
    return 1;
  }
  console.log(`conforms: ${data.length} triples (${infos} notes of severity Info, ${notUuid} identifiers not ending in a UUID)`);
  return 0;
}

main().then((status) => process.exit(status), (error) => {
  console.error(`cannot validate: ${error.message}`);
  process.exit(2);
});
