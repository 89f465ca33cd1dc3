# Pairs of top synsets: a sense below the first and a sense below the
# second are grouped together.
animal.n.01 person.n.01
artifact.n.01 food.n.01
plant.n.01 food.n.01
